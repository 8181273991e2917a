#pragma once
// CollisionManager: the game's front door to track collision while a track
// is loaded. It owns the physics world's lifetime, loads the track's floor,
// wall and low-detail meshes step by step, keeps the switchable floor and
// wall zones (recorded for the race rewind) and answers the height, wall and
// ground queries of cars, cameras, AI drivers, splines and level objects.
#include "Physics/CollisionInfo.h"
#include "Physics/OrientedBox.h"
#include "world/RewindManager.h"

#include <memory>
#include <string>
#include <vector>

namespace zorvex::scene {
class ISceneNode;
}

class CollisionManager : public RewindEntity
{
public:
    explicit CollisionManager(zorvex::scene::ISceneNode* collisionRoot);
    ~CollisionManager() override;
    CollisionManager(const CollisionManager&) = delete;
    CollisionManager& operator=(const CollisionManager&) = delete;

    // The manager of the loaded track, or null.
    static CollisionManager* GetInstance() { return s_instance; }

    // Ground rays under the four inner corners of a car's box; the floor
    // found under each corner is stored in the box. `transform` (may be
    // null) receives the pose of a moving floor body that was hit. With
    // writeHeights or longProbe the corners take the probed heights. True
    // when any corner hit.
    bool ProbeGroundCorners(OrientedBox* box, PhysMat4* transform, bool writeHeights, bool longProbe);
    // The height of the floor straight below (and up to 1000 above) the
    // point; 0 without floor.
    f32 GetGroundHeight(const PhysVec3& pos);

    void OnRewindStart() override {}
    void OnRewindEnd() override {}

private:
    static inline CollisionManager* s_instance = nullptr;

    zorvex::scene::ISceneNode* m_collisionRoot;
};
