#include "render/PostEffectExemptSceneNode.h"

#include "render/RaceSceneManager.h"

PostEffectExemptSceneNode::PostEffectExemptSceneNode() { setAutomaticCulling(zorvex::scene::EAC_OFF); }

bool PostEffectExemptSceneNode::onRegisterSceneNode() {
    const auto* manager = dynamic_cast<const RaceSceneManager*>(getSceneManager());
    if (manager && manager->IsPostEffectActive()) return manager->IsAfterPostEffectPass();
    return true;
}
