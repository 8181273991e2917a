#pragma once
// The track's general static geometry (and the garage's): a grid node
// culled against the near band, its solid batches in the solid list
// (pass 4), its transparent segments in the transparent list (pass 8).
#include "render/RoadGridSceneNode.h"

class TrackGridSceneNode : public RoadGridSceneNode {
public:
    TrackGridSceneNode(u32 gridWidth, u32 gridHeight, u32 upAxis, s32 id,
                       const boost::intrusive_ptr<zorvex::scene::CBatchMesh>& mesh);
    bool onRegisterSceneNode() override;
};
