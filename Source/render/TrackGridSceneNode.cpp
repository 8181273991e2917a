/*
 * A thin variant of RoadGridSceneNode: the constructor fixes the segment culling mode, and
 * registration is a single RegisterInBand call naming the solid and transparent passes.
 */
#include "render/TrackGridSceneNode.h"

#include "zorvex/scene/CSceneManager.h"

TrackGridSceneNode::TrackGridSceneNode(u32 gridWidth, u32 gridHeight, u32 upAxis, s32 id,
                                       const boost::intrusive_ptr<zorvex::scene::CBatchMesh>& mesh)
    : RoadGridSceneNode(gridWidth, gridHeight, upAxis, id, mesh) {
    setSegmentCullingMode(8);
}

bool TrackGridSceneNode::onRegisterSceneNode() {
    RegisterInBand(1, zorvex::scene::ESNRP_SOLID, 0, zorvex::scene::ESNRP_TRANSPARENT);
    return true;
}
