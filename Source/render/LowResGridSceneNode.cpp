/*
 * Passes construction straight to the road grid base and registers through RegisterInBand, giving
 * the low-resolution solid pass for both pass arguments.
 */
#include "render/LowResGridSceneNode.h"

#include "render/RaceSceneManager.h"

LowResGridSceneNode::LowResGridSceneNode(u32 gridWidth, u32 gridHeight, u32 upAxis, s32 id,
                                         const boost::intrusive_ptr<zorvex::scene::CBatchMesh>& mesh)
    : RoadGridSceneNode(gridWidth, gridHeight, upAxis, id, mesh) {}

bool LowResGridSceneNode::onRegisterSceneNode() {
    RegisterInBand(0, RaceSceneManager::PASS_LOW_RES_SOLID, RaceSceneManager::PASS_LOW_RES_SOLID, 0);
    return true;
}
