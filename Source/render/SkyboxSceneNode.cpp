/*
 * Loads a scene once in the constructor and then draws it by hand around the active camera. The
 * constructor starts the first animator on clip 0, switches depth off in the renderers behind the
 * meshes and works out one uniform scale; the destructor undoes the depth change from the list
 * filled there. Each frame onRegisterSceneNode queues this node, and render moves it to the
 * camera, refreshes the transforms below it and calls the visible meshes' render itself. Without a
 * race scene manager the sky scene stays null, which the methods test for.
 */
#include "render/SkyboxSceneNode.h"

#include <algorithm>
#include <cmath>

#include "render/RaceSceneManager.h"
#include "world/SceneUtils.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/ISceneNodeAnimator.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"

using namespace zorvex;

// Depth testing and depth writing off in pass 0 of the material's technique;
// the pass belongs to the renderer, so every material sharing it follows
// while this node lives.
void SkyboxSceneNode::SwitchDepthOff(video::CMaterial* material) {
    if (!material) return;
    video::CMaterialRenderer* renderer = material->getRenderer().get();
    const u8 technique = material->getTechnique();
    if (!renderer || technique >= renderer->getTechniqueCount() || renderer->getTechnique(technique).PassCount == 0)
        return;
    video::CMaterialRenderer::SRenderPass& pass = renderer->getPass(technique, 0);
    // A pass with both bits already clear is not recorded. When two materials share a renderer and
    // technique, the first call saves the real state and the second finds nothing to take, so the
    // saved values are not overwritten with cleared ones.
    if (pass.RenderState.bit(23) || pass.RenderState.bit(24)) {
        m_depthTaken.push_back({renderer, technique, pass.RenderState.bit(23), pass.RenderState.bit(24)});
        pass.RenderState.setBit(23, false);
        pass.RenderState.setBit(24, false);
        pass.RenderStateChanged = 1;
    }
}

SkyboxSceneNode::SkyboxSceneNode(const char* path) {
    RaceSceneManager* race = GetRaceSceneManager();
    m_skyScene = race ? race->AddColladaScene(this, path, true, nullptr, nullptr, nullptr) : nullptr;
    if (m_skyScene) m_skyScene->drop();  // the child list keeps it
    if (m_skyScene && !m_skyScene->getAnimators().empty()) {
        m_animator = *m_skyScene->getAnimators().begin();
        if (m_animator) m_animator->setCurrentClip(s32(0));
    }
    m_scale = core::vector3df(1.f, 1.f, 1.f);
    if (m_skyScene) {
        for (ISceneNode* child : m_skyScene->getChildren()) {
            ISceneNode* mesh = scene::FindMeshChildNode(child);
            if (!mesh) continue;
            for (u32 i = 0; i < mesh->getMaterialCount(); ++i) SwitchDepthOff(mesh->getMaterial(i).get());
        }
        // The first child's box fits a cube of 10 units; an axis without
        // extent does not count, and a scene without one keeps scale 1.
        if (!m_skyScene->getChildren().empty()) {
            const ISceneNode* first = *m_skyScene->getChildren().begin();
            const core::aabbox3d<f32>& box = first->getBoundingBox();
            const core::vector3df extent = box.MaxEdge - box.MinEdge;
            // One factor serves all three axes, so the largest extent decides. Extents of 20, 5
            // and 0 give about 0.5 and 2 with the third skipped; the minimum, 0.5, brings the 20
            // down to 10.
            const f32 target = 10.f * 1.000001f;
            f32 s = INFINITY;
            for (f32 e : {extent.X, extent.Y, extent.Z})
                if (e > 0.f) s = std::min(s, target / e);
            if (std::isfinite(s)) m_scale = core::vector3df(s, s, s);
        }
    }
    // The box this node reports has no size and says nothing about the sky's extent, so it must
    // not be culled by it.
    setAutomaticCulling(scene::EAC_OFF);
    if (m_skyScene) m_skyScene->setScale(m_scale);
}

SkyboxSceneNode::~SkyboxSceneNode() {
    for (const DepthTaken& taken : m_depthTaken) {
        if (taken.technique >= taken.renderer->getTechniqueCount() ||
            taken.renderer->getTechnique(taken.technique).PassCount == 0)
            continue;
        video::CMaterialRenderer::SRenderPass& pass = taken.renderer->getPass(taken.technique, 0);
        // Only bits that were set before are set again: a pass that tested depth without writing
        // it gets bit 23 back and keeps bit 24 clear.
        if (taken.test) pass.RenderState.setBit(23, true);
        if (taken.write) pass.RenderState.setBit(24, true);
        pass.RenderStateChanged = 1;
    }
}

void SkyboxSceneNode::ShowAll() {
    if (!m_skyScene) return;
    for (ISceneNode* child : m_skyScene->getChildren()) child->setVisible(true);
}

bool SkyboxSceneNode::onRegisterSceneNode() {
    // The data pointer 1 is a plain value, not an address; render ignores its argument.
    if (scene::CSceneManager* manager = getSceneManager())
        manager->registerNodeForRendering(this, nullptr, reinterpret_cast<void*>(1), scene::ESNRP_SKY_BOX, nullptr,
                                          0x7fffffff);
    return false;
}

void SkyboxSceneNode::render(void*) {
    scene::CSceneManager* manager = getSceneManager();
    scene::ICameraSceneNode* camera = manager ? manager->getActiveCamera() : nullptr;
    if (!camera) return;
    core::CMatrix4<f32> m;
    m.setTranslation(camera->getAbsolutePosition());
    // The scale stays 1 here because m_scale already sits on the sky scene below; using it here as
    // well would apply it twice.
    m.setScale(core::vector3df(1.f, 1.f, 1.f));
    setRelativeTransformation(m);
    updateAbsolutePosition(true);
    if (!m_skyScene) return;
    for (ISceneNode* child : m_skyScene->getChildren()) {
        child->updateAbsolutePosition(false);
        if (!child->isVisible()) continue;
        if (ISceneNode* mesh = scene::FindMeshChildNode(child)) mesh->render(reinterpret_cast<void*>(1));
    }
}
