#pragma once
// A pool of 100 debug rays, each shown as a stretched and turned copy of a
// model 100 units long along X ("Objects/debug_ray.bdae"). A ray shows for
// its number of updates, then once more at the origin without rotation and
// scale, and is freed on the update after that.
#include <functional>

#include "zorvex/core/vector3d.h"

namespace zorvex::scene {
class ISceneNode;
}

class DebugRayPool {
public:
    static constexpr int kSlotCount = 100;
    static constexpr int kNodeId = 103000;

    struct DebugRay {
        bool inUse = false;
        bool dirty = false;
        zorvex::core::vector3df start, end;
        // A copy of the model, owned by the scene graph; null when it did
        // not load.
        zorvex::scene::ISceneNode* node = nullptr;
        int frames = 0;
    };
    // Makes one ray's node with a reference for the caller (null when it
    // cannot); the default loads the model into the race scene.
    using NodeMaker = std::function<zorvex::scene::ISceneNode*()>;

    DebugRayPool();
    explicit DebugRayPool(NodeMaker makeNode);

    // Puts the pool back to free slots and makes the 100 hidden nodes under
    // the scene root with the rays' id; after a model that does not load the
    // slots stay without nodes.
    void Init();
    // The slot taken; -1 when frames <= 0 or every slot is in use.
    int Add(const zorvex::core::vector3df& start, const zorvex::core::vector3df& end, int frames);
    void SetRay(int slot, const zorvex::core::vector3df& start, const zorvex::core::vector3df& end);
    // From origin along (-1, 0, 0) turned by the Euler angles, length long.
    void SetRayFromRotation(int slot, const zorvex::core::vector3df& origin, const zorvex::core::vector3df& angles,
                            float length);
    void Remove(int slot);
    // Null outside 0 to 99 or for a free slot.
    DebugRay* Get(int slot);
    // Once per frame.
    void Update();
    // Every material of the node in the highlight colour.
    static void ColorRay(zorvex::scene::ISceneNode* node);

private:
    NodeMaker m_makeNode;
    DebugRay m_rays[kSlotCount];
};
