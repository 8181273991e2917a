/*
 * Shows temporary rays by stretching and turning one model node per slot. Init fills the fixed
 * slots once, Add claims a free one and returns its index as the handle, and the setters only
 * record new end points. Update does the visible work: it counts frames down, places the nodes and
 * frees expired slots, so it has to run once per frame.
 */
#include "render/DebugRayPool.h"

#include "render/DebugDrawing.h"
#include "render/RaceSceneManager.h"
#include "world/RaceWorld.h"
#include "world/SceneUtils.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"

using namespace zorvex;

namespace {

scene::ISceneNode* loadRayModel() {
    RaceSceneManager* smgr = GetRaceSceneManager();
    if (!smgr) return nullptr;
    // Attached under the scene root, with a reference for the caller.
    return smgr->AddColladaScene(nullptr, "Objects/debug_ray.bdae", false, nullptr, nullptr, nullptr);
}

// Also rejects the -1 of a failed Add, so callers may pass that on unchecked.
bool inRange(int slot) { return slot >= 0 && slot < DebugRayPool::kSlotCount; }

} // namespace

DebugRayPool::DebugRayPool() : DebugRayPool(loadRayModel) {}

DebugRayPool::DebugRayPool(NodeMaker makeNode) : m_makeNode(std::move(makeNode)) { Init(); }

void DebugRayPool::Init() {
    ApplyApplicationPath();
    RaceSceneManager* smgr = GetRaceSceneManager();
    for (DebugRay& ray : m_rays) {
        ray = DebugRay();
        ray.node = m_makeNode ? m_makeNode() : nullptr;
        // A slot without a model can still be claimed and counts down as usual; it just shows
        // nothing.
        if (!ray.node) continue;
        ray.node->setVisible(false);
        if (smgr && !ray.node->getParent()) smgr->getRootSceneNode()->addChild(ray.node);
        SetIdRecursive(kNodeId, ray.node);
        // Gives up the maker's reference. This must follow addChild, since the parent's reference
        // is then what keeps the node alive.
        ray.node->drop();
    }
}

// Returns -1 when no slot is free or frames is not positive. Slots are reused, so a handle kept
// after its ray has expired may refer to a newer ray.
int DebugRayPool::Add(const core::vector3df& start, const core::vector3df& end, int frames) {
    if (frames <= 0) return -1;
    for (int i = 0; i < kSlotCount; ++i) {
        DebugRay& ray = m_rays[i];
        if (ray.inUse) continue;
        ray.start = start;
        ray.end = end;
        ray.frames = frames;
        ray.inUse = ray.dirty = true;
        return i;
    }
    return -1;
}

void DebugRayPool::SetRay(int slot, const core::vector3df& start, const core::vector3df& end) {
    if (!inRange(slot) || !m_rays[slot].inUse) return;
    m_rays[slot].start = start;
    m_rays[slot].end = end;
    m_rays[slot].dirty = true;
}

void DebugRayPool::SetRayFromRotation(int slot, const core::vector3df& origin, const core::vector3df& angles,
                                      float length) {
    if (!inRange(slot) || !m_rays[slot].inUse) return;
    core::quaternion turn;
    turn.setFromEulerAngles(angles);
    m_rays[slot].start = origin;
    // The unrotated ray points along negative X: zero angles and length 5 from the origin end at
    // (-5, 0, 0).
    m_rays[slot].end = origin + (turn * core::vector3df(-1.f, 0.f, 0.f)) * length;
    m_rays[slot].dirty = true;
}

void DebugRayPool::Remove(int slot) {
    // The node is hidden by the next Update, not here.
    if (inRange(slot)) m_rays[slot].inUse = false;
}

DebugRayPool::DebugRay* DebugRayPool::Get(int slot) {
    return inRange(slot) && m_rays[slot].inUse ? &m_rays[slot] : nullptr;
}

void DebugRayPool::Update() {
    for (DebugRay& ray : m_rays) {
        scene::ISceneNode* node = ray.node;
        if (!ray.inUse) {
            if (node) node->setVisible(false);
        } else if (ray.frames > 0) {
            // A ray added with 2 frames is placed by the first two updates; the third resets its
            // transformation and the fourth hides it and frees the slot.
            --ray.frames;
            if (node) node->setVisible(true);
            if (node && ray.dirty) {
                const core::vector3df span = ray.end - ray.start;
                if (scene::ISceneNode* mesh = FindFirstMeshNode(node)) mesh->setRenderingLayer(0);
                // Only X is stretched, by a hundredth of the length: a ray 250 units long gets a
                // scale of 2.5.
                node->setScale(core::vector3df(0.01f * span.getLength(), 1.f, 1.f));
                core::quaternion turn;
                turn.rotationFromTo(core::vector3df(span).normalize(), core::vector3df(1.f, 0.f, 0.f));
                node->setRotation(turn.normalize());
                node->setPosition(ray.start);
            }
        } else if (ray.frames == 0) {
            if (node) {
                node->setPosition(core::vector3df(0.f, 0.f, 0.f));
                node->setRotation(core::quaternion());
                node->setScale(core::vector3df(1.f, 1.f, 1.f));
            }
            ray.frames = -1;
        } else {
            ray.inUse = false;
            if (node) node->setVisible(false);
        }
    }
}

void DebugRayPool::ColorRay(scene::ISceneNode* node) {
    if (!node) return;
    for (u32 i = 0; i < node->getMaterialCount(); ++i) {
        const boost::intrusive_ptr<video::CMaterial> material = node->getMaterial(i);
        if (!material) continue;
        const u16 id = material->getParameterIDByKey(2);
        const video::SShaderParameterDef* def = material->getRenderer()->getParameterDef(id);
        // Materials without this parameter keep their look.
        if (!def) continue;
        if (def->ValueType == video::ESPVT_FLOAT4)
            material->setParameter(id, 0, core::vector4d<f32>(1.f, 1.f, 0.f, 1.f));
        else
            material->setParameterColor(id, 0, video::SColor(255, 255, 0, 255));
    }
}
