/*
 * Registers the mesh found under each child directly for the overlay pass, then returns false so
 * the scene walk does not go into the children.
 */
#include "render/OverlaySceneNode.h"

#include <cstdint>

#include "render/RaceSceneManager.h"
#include "world/SceneUtils.h"

// The bounding box is a fixed cube that does not follow the children, so culling by it could drop
// models that are in view.
OverlaySceneNode::OverlaySceneNode() { setAutomaticCulling(zorvex::scene::EAC_OFF); }

bool OverlaySceneNode::onRegisterSceneNode() {
    zorvex::scene::CSceneManager* manager = getSceneManager();
    if (!manager) return false;
    for (zorvex::scene::ISceneNode* child : getChildren()) {
        if (zorvex::scene::ISceneNode* mesh = zorvex::scene::FindMeshChildNode(child))
            manager->registerNodeForRendering(mesh, nullptr, reinterpret_cast<void*>(std::uintptr_t(1)),
                                              RaceSceneManager::PASS_OVERLAY_SOLID, nullptr, 0x7FFFFFFF);
    }
    return false;
}
