#include "render/OverlaySceneNode.h"

#include "render/RaceSceneManager.h"

OverlaySceneNode::OverlaySceneNode() { setAutomaticCulling(zorvex::scene::EAC_OFF); }

bool OverlaySceneNode::onRegisterSceneNode() {
    return false;
}
