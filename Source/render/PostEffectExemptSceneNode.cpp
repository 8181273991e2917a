#include "render/PostEffectExemptSceneNode.h"

#include "render/RaceSceneManager.h"

PostEffectExemptSceneNode::PostEffectExemptSceneNode() { setAutomaticCulling(zorvex::scene::EAC_OFF); }

bool PostEffectExemptSceneNode::onRegisterSceneNode() {
    // The game's race scene manager says whether a post effect is on; a
    // scene manager used without a game answers for itself.
    const RaceSceneManager* manager = GetRaceSceneManager();
    if (!manager) manager = dynamic_cast<const RaceSceneManager*>(getSceneManager());
    if (manager && manager->IsPostEffectActive()) return manager->IsAfterPostEffectPass();
    return true;
}
