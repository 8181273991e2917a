#pragma once
// Picking in the 3D scene: triangle selectors built from a node's mesh, the
// world-space ray under a screen point from the active camera's view
// frustum, and the nearest node such a ray hits. Stateless; the Game creates
// and destroys the one instance.
#include "application/services/Singleton.h"
#include "zorvex/core/line3d.h"

namespace zorvex::scene {
class ISceneNode;
}

class ScenePicker : public ManagerSingleton<ScenePicker> {
public:
    // Takes the node's triangle selector away; null does nothing.
    void ClearTriangleSelector(zorvex::scene::ISceneNode* node);
    // Gives the node an octree triangle selector over its mesh node's mesh;
    // nothing without a mesh node.
    void AttachTriangleSelector(zorvex::scene::ISceneNode* node);
    // The ray from the camera through the screen point to the far plane; the
    // zero ray without an active camera.
    zorvex::core::line3df GetRayFromScreenCoordinates(int x, int y);
    // The largest distance from the ray's local start to a corner of the
    // node's box when the ray meets the box, else 0.
    float GetNodeHitDistance(const zorvex::core::line3df& ray, zorvex::scene::ISceneNode* node);
    // The candidate (startNode and, with children, its direct children; else
    // every node of the scene) whose collada mesh the ray hits nearest; ties
    // keep the earlier candidate.
    zorvex::scene::ISceneNode* PickNode(const zorvex::core::line3df& ray, zorvex::scene::ISceneNode* startNode,
                                        bool withChildren);
    bool IsNodeAtScreenPoint(int x, int y, zorvex::scene::ISceneNode* startNode, bool withChildren);
};
