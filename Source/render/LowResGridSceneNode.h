#pragma once
// The track's low-detail geometry: a grid node culled against the far band,
// its solid batches in the low-resolution list (pass 11); its transparent
// batches are never drawn.
#include "render/RoadGridSceneNode.h"

class LowResGridSceneNode : public RoadGridSceneNode {
public:
    LowResGridSceneNode(u32 gridWidth, u32 gridHeight, u32 upAxis, s32 id,
                        const boost::intrusive_ptr<zorvex::scene::CBatchMesh>& mesh);
    bool onRegisterSceneNode() override;
};
