/*
 * Tints a mesh through its material and, for the no-depth kind, picks its render lists from the
 * materials' blend state. The no-depth constructor clears bit 23 in each material's first pass;
 * onRegisterSceneNode later reads bit 20 of those passes to tell blended from opaque. Both go
 * through the technique that is current at the time of the call.
 */
#include "render/NeonColorSceneNode.h"

#include "render/RaceSceneManager.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterial.h"

using namespace zorvex;

namespace {

// Pass 0 of the material's current technique.
video::CMaterialRenderer::SRenderPass& firstPass(const video::CMaterial& material) {
    // Returned by reference, so a bit changed through it changes the renderer's own pass and not a
    // copy.
    return material.getRenderer()->getPass(material.getTechnique(), 0);
}

} // namespace

NeonColorSceneNode::NeonColorSceneNode(const boost::intrusive_ptr<scene::IMesh>& mesh, s32 id,
                                       const core::vector3df& position, const core::quaternion& rotation,
                                       const core::vector3df& scale)
    : CMeshSceneNode(mesh, id, position, rotation, scale) {}

void NeonColorSceneNode::SetNeonColor(int red, int green, int blue, int alpha) {
    // Stored before the material is looked up, so GetNeonColor returns the last colour even when
    // there is nothing to write it to.
    m_neonColor[0] = red;
    m_neonColor[1] = green;
    m_neonColor[2] = blue;
    m_neonColor[3] = alpha;
    const boost::intrusive_ptr<video::CMaterial> material = getMaterial(0);
    if (!material) return;
    u16 id = material->getParameterID("neonColor");
    // Key 6 is tried only when the name is not found; if that fails too, the material is left
    // alone.
    if (id == 0xFFFF) id = material->getParameterIDByKey(6);
    if (id == 0xFFFF) return;
    // The input is not clamped: 255, 128, 0 become 1, about 0.502 and 0, while 510 would become 2.
    material->setParameter(id, 0,
                           core::vector4d<f32>(f32(red) / 255.f, f32(green) / 255.f, f32(blue) / 255.f,
                                               f32(alpha) / 255.f));
}

NeonColorNoDepthSceneNode::NeonColorNoDepthSceneNode(const boost::intrusive_ptr<scene::IMesh>& mesh, s32 id,
                                                     const core::vector3df& position,
                                                     const core::quaternion& rotation, const core::vector3df& scale)
    : NeonColorSceneNode(mesh, id, position, rotation, scale) {
    if (!Mesh) return;
    for (u32 i = 0; i < Mesh->getMeshBufferCount(); ++i) {
        const boost::intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(i);
        if (!material) continue;
        video::CMaterialRenderer::SRenderPass& pass = firstPass(*material);
        // The pass is marked changed only when the switch actually flips.
        if (!pass.RenderState.bit(23)) continue;
        // A second node over the same mesh finds the bit already clear and does not mark the pass
        // again.
        pass.RenderState.setBit(23, false);
        pass.RenderStateChanged = 1;
    }
}

bool NeonColorNoDepthSceneNode::onRegisterSceneNode() {
    if (!Mesh) return true;
    u32 opaque = 0, blended = 0;
    // The counts serve only as yes or no, so the loop stops once both kinds have been seen.
    for (u32 i = 0; i < Mesh->getMeshBufferCount() && !(opaque && blended); ++i) {
        const boost::intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(i);
        if (!material) continue;
        if (firstPass(*material).RenderState.bit(20))
            ++blended;
        else
            ++opaque;
    }
    const boost::intrusive_ptr<video::CMaterial> first = Mesh->getMaterial(0);
    // The node is registered at most once per list, not once per material: two opaque materials
    // and one blended one give two registrations, both with material 0.
    if (opaque)
        SceneManager->registerNodeForRendering(this, first, nullptr, RaceSceneManager::PASS_EXEMPT_SOLID, nullptr,
                                               0x7FFFFFFF);
    if (blended)
        SceneManager->registerNodeForRendering(this, first, nullptr, RaceSceneManager::PASS_EXEMPT_TRANSPARENT,
                                               nullptr, 0x7FFFFFFF);
    return true;
}
