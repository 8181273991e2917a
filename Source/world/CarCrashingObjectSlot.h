#pragma once
// A danger sphere that follows a dummy node of an animated level object and
// wrecks any car that comes inside it. The track scene keeps five; a level
// action attaches a slot to a dummy and switches it on or off.
#include "zorvex/core/vector3d.h"

namespace zorvex::scene {
class ISceneNode;
}
class CarPhysics;

class CarCrashingObjectSlot {
public:
    // Moves the sphere to the node's current world position while active.
    void UpdateFromNode();
    // Whether the car is inside the sphere (only while active with a node).
    bool IsCarInside(const CarPhysics* car) const;

    bool active = false;
    float radius = 1.8f;
    zorvex::core::vector3df position;
    // The dummy carrying the sphere; borrowed.
    zorvex::scene::ISceneNode* node = nullptr;
};
